"""The 50-entry test-code crosswalk shared by the benchmark's spec and its peers."""
CROSSWALK = {
    "GLU": "Glucose", "NA": "Sodium", "K": "Potassium", "CL": "Chloride", "CO2": "Carbon dioxide",
    "BUN": "Urea nitrogen", "CREA": "Creatinine", "CA": "Calcium", "MG": "Magnesium",
    "PHOS": "Phosphate", "ALB": "Albumin", "TP": "Protein total", "ALT": "Alanine aminotransferase",
    "AST": "Aspartate aminotransferase", "ALP": "Alkaline phosphatase", "GGT": "Gamma glutamyltransferase",
    "TBIL": "Bilirubin total", "DBIL": "Bilirubin direct", "LDH": "Lactate dehydrogenase",
    "CK": "Creatine kinase", "TROP": "Troponin I", "BNP": "Natriuretic peptide B",
    "CRP": "C reactive protein", "ESR": "Erythrocyte sedimentation rate", "HGB": "Hemoglobin",
    "HCT": "Hematocrit", "WBC": "Leukocytes", "RBC": "Erythrocytes", "PLT": "Platelets",
    "MCV": "Mean corpuscular volume", "MCH": "Mean corpuscular hemoglobin", "RDW": "Red cell distribution width",
    "TSH": "Thyrotropin", "FT4": "Thyroxine free", "FT3": "Triiodothyronine free", "CHOL": "Cholesterol",
    "HDL": "Cholesterol in HDL", "LDL": "Cholesterol in LDL", "TRIG": "Triglycerides",
    "A1C": "Hemoglobin A1c", "FE": "Iron", "FERR": "Ferritin", "B12": "Vitamin B12",
    "FOL": "Folate", "VITD": "Vitamin D 25 hydroxy", "URIC": "Urate", "LIP": "Lipase",
    "AMY": "Amylase", "PSA": "Prostate specific antigen", "HCG": "Choriogonadotropin",
}
assert len(CROSSWALK) == 50
