// StatusColor.cpp: status classes to the palette's named colours.
#include "card/StatusColor.h"

namespace sablewick {

const NamedColor& statusColor(std::int64_t statusCode) {
    if (statusCode >= 200 && statusCode <= 299) {
        return colors::brandGreen();
    }
    if (statusCode >= 300 && statusCode <= 399) {
        return colors::blue();
    }
    if (statusCode >= 400 && statusCode <= 499) {
        return colors::orange();
    }
    if (statusCode >= 500 && statusCode <= 599) {
        return colors::red();
    }
    return colors::secondaryLabel();
}

}  // namespace sablewick
