// Numbers on the tools' command lines are read strictly: the whole text is the number, in
// plain decimal notation. No leading spaces, no '+', no hexadecimal, no "inf" or "nan",
// nothing after the digits; anything else is an error the tool reports, never a zero.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace numbertext {

// [-]digits
inline std::optional<long long> wholeNumber(const std::string& text) {
    std::size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0) return std::nullopt;
    return value;
}

// [-]digits[.digits][(e|E)[+|-]digits], or [-].digits[...]: at least one digit before the
// exponent. Finite values only.
inline std::optional<double> decimalNumber(const std::string& text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    errno = 0;
    const double value = std::strtod(text.c_str(), nullptr);
    if (errno == ERANGE && (value > 1.0 || value < -1.0)) return std::nullopt;  // overflow, not underflow
    return value;
}

}  // namespace numbertext
