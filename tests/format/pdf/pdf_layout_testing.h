// Reading written PDFs back in tests, through poppler-utils (pdftotext, pdfinfo): the text in
// reading order, the words with their boxes, and the page count and size.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvane::format::pdf::testing {

// Runs `command` through the shell and returns its standard output.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = pclose(pipe);
  if (status != 0) ADD_FAILURE() << command << " exited with status " << status;
  return out;
}

// Writes `pdf` to a new file under the test temp directory and returns its path.
inline std::string WriteTempPdf(const std::string& pdf) {
  static std::atomic<int> counter{0};
  std::string path = ::testing::TempDir() + "/corvane_pdf_" + std::to_string(getpid()) + "_" +
                     std::to_string(counter++) + ".pdf";
  std::ofstream(path, std::ios::binary) << pdf;
  return path;
}

// The text of every page as `pdftotext -layout` lays it out; pages end with a form feed.
inline std::string PdfText(const std::string& pdf) {
  std::string path = WriteTempPdf(pdf);
  std::string text = RunCommand("pdftotext -layout '" + path + "' -");
  std::remove(path.c_str());
  return text;
}

struct PdfWord {
  int page = 0;  // from 1
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;  // points, y from the page's top
  std::string text;
};

// Every word with its box, from `pdftotext -bbox`.
inline std::vector<PdfWord> PdfWords(const std::string& pdf) {
  std::string path = WriteTempPdf(pdf);
  std::string html = RunCommand("pdftotext -bbox '" + path + "' -");
  std::remove(path.c_str());
  std::vector<PdfWord> words;
  int page = 0;
  std::istringstream in(html);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("<page ") != std::string::npos) ++page;
    PdfWord w;
    w.page = page;
    auto open = line.find("<word ");
    if (open == std::string::npos) continue;
    if (std::sscanf(line.c_str() + open, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                    &w.x_min, &w.y_min, &w.x_max, &w.y_max) != 4) {
      continue;
    }
    auto gt = line.find('>', open);
    auto end = line.find("</word>", gt);
    w.text = line.substr(gt + 1, end - gt - 1);
    words.push_back(w);
  }
  return words;
}

struct PdfInfo {
  int pages = 0;
  std::string page_size;  // as pdfinfo prints it, e.g. "595.276 x 841.89 pts (A4)"
};

inline PdfInfo ReadPdfInfo(const std::string& pdf) {
  std::string path = WriteTempPdf(pdf);
  std::string text = RunCommand("pdfinfo '" + path + "'");
  std::remove(path.c_str());
  PdfInfo info;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Pages:", 0) == 0) info.pages = std::stoi(line.substr(6));
    if (line.rfind("Page size:", 0) == 0) {
      auto start = line.find_first_not_of(' ', 10);
      info.page_size = line.substr(start);
    }
  }
  return info;
}

}  // namespace corvane::format::pdf::testing
