#include "serial/workbook/formula/Criteria.h"

#include "serial/workbook/formula/Coerce.h"
#include "serial/workbook/formula/Utf8.h"

namespace vantrel::workbook::formula {

Criteria::Criteria(const Value& condition) {
    switch (condition.type) {
        case Value::Type::Number:
            kind_ = Kind::Number, number_ = condition.number;
            return;
        case Value::Type::Boolean:
            kind_ = Kind::Boolean, boolean_ = condition.boolean;
            return;
        case Value::Type::Error:
            kind_ = Kind::Error, error_ = condition.error;
            return;
        case Value::Type::None:
            kind_ = Kind::BlankOrEmpty;
            return;
        case Value::Type::Text:
            break;
    }
    std::string_view t = condition.text;
    if (t.starts_with("<="))
        cmp_ = Cmp::Le, t.remove_prefix(2);
    else if (t.starts_with(">="))
        cmp_ = Cmp::Ge, t.remove_prefix(2);
    else if (t.starts_with("<>"))
        cmp_ = Cmp::Ne, t.remove_prefix(2);
    else if (t.starts_with("<"))
        cmp_ = Cmp::Lt, t.remove_prefix(1);
    else if (t.starts_with(">"))
        cmp_ = Cmp::Gt, t.remove_prefix(1);
    else if (t.starts_with("="))
        cmp_ = Cmp::Eq, t.remove_prefix(1);
    else if (t.empty()) {
        kind_ = Kind::BlankOrEmpty;
        return;
    }
    bool hadOperator = t.size() != condition.text.size();
    if (t.empty() && hadOperator) {
        if (cmp_ == Cmp::Eq)
            kind_ = Kind::Blank;
        else if (cmp_ == Cmp::Ne)
            kind_ = Kind::NotBlank;
        else
            kind_ = Kind::Text;  // "<" or ">" against empty text
        return;
    }
    ErrorValue e;
    if (Coerce::parseNumber(t, number_)) {
        kind_ = Kind::Number;
    } else if (Utf8::equalNoCase(t, "TRUE") || Utf8::equalNoCase(t, "FALSE")) {
        kind_ = Kind::Boolean;
        boolean_ = Utf8::equalNoCase(t, "TRUE");
    } else if (parseErrorLiteral(t, e)) {
        kind_ = Kind::Error;
        error_ = e;
    } else {
        kind_ = Kind::Text;
        text_ = std::string(t);
        pattern_ = Utf8::fold(t);
    }
}

bool Criteria::wildcards() const { return pattern_.find_first_of(U"*?~") != std::u32string::npos; }

bool Criteria::order(int c) const {
    switch (cmp_) {
        case Cmp::Lt:
            return c < 0;
        case Cmp::Gt:
            return c > 0;
        case Cmp::Le:
            return c <= 0;
        case Cmp::Ge:
            return c >= 0;
        case Cmp::Eq:
            return c == 0;
        case Cmp::Ne:
            return c != 0;
    }
    return false;
}

bool Criteria::equalTo(const Value& v) const {
    switch (kind_) {
        case Kind::Number: {
            double d;
            if (v.type == Value::Type::Number) return Coerce::numbersEqual(v.number, number_);
            if (v.type == Value::Type::Text && Coerce::parseNumber(v.text, d))
                return Coerce::numbersEqual(d, number_);
            return false;
        }
        case Kind::Boolean:
            return v.type == Value::Type::Boolean && v.boolean == boolean_;
        case Kind::Error:
            return v.type == Value::Type::Error && v.error == error_;
        case Kind::Text:
            if (v.type == Value::Type::Text)
                return Utf8::wildcardMatch(pattern_, Utf8::fold(v.text));
            if (v.type == Value::Type::None) return pattern_.empty();
            return false;
        default:
            return false;
    }
}

bool Criteria::matches(const Value& v) const {
    switch (kind_) {
        case Kind::Blank:
            return v.type == Value::Type::None;
        case Kind::BlankOrEmpty:
            return v.type == Value::Type::None || (v.type == Value::Type::Text && v.text.empty());
        case Kind::NotBlank:
            return v.type != Value::Type::None;
        default:
            break;
    }
    if (cmp_ == Cmp::Eq) return equalTo(v);
    if (cmp_ == Cmp::Ne) return !equalTo(v);
    switch (kind_) {
        case Kind::Number:
            if (v.type != Value::Type::Number) return false;
            if (Coerce::numbersEqual(v.number, number_)) return order(0);
            return order(v.number < number_ ? -1 : 1);
        case Kind::Text:
            if (v.type != Value::Type::Text) return false;
            return order(Utf8::compareNoCase(v.text, text_));
        case Kind::Boolean:
            if (v.type != Value::Type::Boolean) return false;
            return order(v.boolean == boolean_ ? 0 : v.boolean ? 1 : -1);
        default:
            return false;
    }
}

}  // namespace vantrel::workbook::formula
