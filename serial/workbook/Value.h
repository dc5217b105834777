#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::workbook {

// The seven error values of a workbook, in the order of their codes.
enum class ErrorValue : std::uint8_t { Null, Div0, Value, Ref, Name, Num, NA };

// "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A".
std::string_view errorLiteral(ErrorValue e);
// The error whose literal equals text without regard to case; false when none.
bool parseErrorLiteral(std::string_view text, ErrorValue& out);

// A cell's value or a formula's result. None is a blank cell or a formula without result.
struct Value {
    enum class Type : std::uint8_t { None, Number, Text, Boolean, Error };
    Type type = Type::None;
    double number = 0;                    // Number
    bool boolean = false;                 // Boolean
    ErrorValue error = ErrorValue::Null;  // Error
    std::string text;                     // Text

    static Value none() { return {}; }
    static Value ofNumber(double d) {
        Value v;
        v.type = Type::Number;
        v.number = d;
        return v;
    }
    static Value ofText(std::string s) {
        Value v;
        v.type = Type::Text;
        v.text = std::move(s);
        return v;
    }
    static Value ofBoolean(bool b) {
        Value v;
        v.type = Type::Boolean;
        v.boolean = b;
        return v;
    }
    static Value ofError(ErrorValue e) {
        Value v;
        v.type = Type::Error;
        v.error = e;
        return v;
    }
    bool operator==(const Value&) const = default;
};

}  // namespace vantrel::workbook
