# `cpack -G DEB` in the build directory (`make deb`): corvane_<version>_<arch>.deb from the install
# rules (cmake/install.cmake). Its shared-library dependencies are worked out by dpkg-shlibdeps;
# the binary is stripped; copyright, changelog.gz and gzip-compressed man pages come from the
# install rules, as CPack adds none of them.
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "corvane developers")
set(CPACK_PACKAGE_CONTACT "corvane developers <maintainers@users.noreply.c-seed-b7ad00cb.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch converter for laboratory result files")
# The long description; CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"corvane turns laboratory result files (CSV, TSV, fixed-width text, JSON,
Excel workbooks, PDF lab reports) into the files a lab, a clinic or a
downstream system wants (CSV, TSV, JSON, Excel workbooks, branded PDF
reports), driven by a JSON transform spec: mapping steps, crosswalk lookups,
filters and routing, sorting, sections, preambles and footers.

A run sweeps an input directory with a pool of workers, archives each
original and keeps a JSON-lines run log with SHA-256 digests.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/" "/\\\\.git/")
include(CPack)
