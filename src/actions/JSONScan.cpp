// JSONScan.cpp: validity and the top-level element count from the formatter's
// checking walk, which reads the body in place and allocates nothing of its size.
#include "actions/JSONScan.h"

#include "presentation/JSONFormatter.h"

namespace sablewick {

JSONScan scanJSON(std::string_view text) {
    JSONScan scan;
    scan.isValid = isValidJSON(text, &scan.arrayCount);
    return scan;
}

}  // namespace sablewick
