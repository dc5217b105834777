#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/workbook/CellText.h"
#include "serial/workbook/NumberFormatClassifier.h"

using vantrel::RegionalSettings;
using vantrel::workbook::CellText;
using vantrel::workbook::NumberClass;
using vantrel::workbook::NumberFormatClassifier;

namespace {

std::string number(double v, const std::string& sep = ".") {
    std::string out;
    CellText::appendNumber(out, v, sep);
    return out;
}

std::string dateTime(double v, bool date1904, const RegionalSettings& rs = {}) {
    std::string out;
    if (!CellText::appendDateTime(out, v, date1904, rs)) return "(out of range)";
    return out;
}

}  // namespace

TEST(CellText, NumbersInGeneralFormTo15SignificantDigits) {
    const std::vector<std::pair<double, const char*>> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-1.5, "-1.5"},
        {0.1 + 0.2, "0.3"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00005, "5E-5"},
        {0.000099999999999999999, "0.0001"},
        {-0.00005, "-5E-5"},
        {1.5e-6, "1.5E-6"},
        {123456789012.0, "123456789012"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.9, "1E15"},
        {1e15, "1E15"},
        {1234567890123456.0, "1.23456789012346E15"},
        {-1234567890123456.0, "-1.23456789012346E15"},
        {9007199254740993.0, "9.00719925474099E15"},
        {2193502038760465.0, "2.19350203876047E15"},  // a tie: away from zero
        {-2193502038760465.0, "-2.19350203876047E15"},
        {2193502038760464.0, "2.19350203876046E15"},
        {9999999999999995.0, "1E16"},
        {0.000123456789012345, "0.000123456789012345"},
        {1e100, "1E100"},
        {123.456789012345678, "123.456789012346"},
        {1e-300, "1E-300"},
        {100, "100"},
        {12345.5, "12345.5"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(number(v), want) << v;
    EXPECT_EQ(number(-12.25, ","), "-12,25");
    EXPECT_EQ(number(0.0001, ","), "0,0001");
    EXPECT_EQ(number(1.5e-6, ","), "1,5E-6");
}

TEST(CellText, DateSerialsInBothDateSystems) {
    struct Case {
        double value;
        bool date1904;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, false, "30.12.1899"},
        {1, false, "31.12.1899"},
        {60, false, "28.02.1900"},  // no 29 February 1900
        {61, false, "01.03.1900"},
        {45366, false, "15.03.2024"},
        {45366.5, false, "15.03.2024 12:00:00"},
        {45366.99998, false, "15.03.2024 23:59:58"},
        {45366.999999999, false, "16.03.2024"},   // 23:59:59.9999 rounds to the next midnight
        {45366.9999999999, false, "16.03.2024"},  // rounds to 9 decimals first
        {45366.0000000001, false, "15.03.2024"},
        // A millisecond alone shows the time part, although it shows as 00:00:00.
        {45366.000000012, false, "15.03.2024 00:00:00"},
        {45366.000000005, false, "15.03.2024"},  // 0.43 ms: no millisecond
        // 0.48 ms as written, 0.52 ms once rounded to 9 decimals: a millisecond.
        {1.0000000056, false, "31.12.1899 00:00:00"},
        {1.0000000054, false, "31.12.1899"},
        {2958465, false, "31.12.9999"},
        {2958465.99999, false, "31.12.9999 23:59:59"},
        {2958466, false, "(out of range)"},
        {-1, false, "(out of range)"},
        {0, true, "01.01.1904"},
        {43904, true, "15.03.2024"},
        {1.25, true, "02.01.1904 06:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(dateTime(c.value, c.date1904), c.text) << c.value;
}

TEST(CellText, PatternsUseTheRegionalLetters) {
    RegionalSettings us;
    us.shortDateFormat = "M/d/yy";
    us.longTimeFormat = "h:mm:ss AP";
    EXPECT_EQ(dateTime(45366.75, false, us), "3/15/24 6:00:00 PM");
    EXPECT_EQ(dateTime(45366.0208333333, false, us), "3/15/24 12:30:00 AM");
    RegionalSettings iso;
    iso.shortDateFormat = "yyyy-MM-dd";
    iso.longTimeFormat = "H.m.s ap";
    EXPECT_EQ(dateTime(45297.3756944444, false, iso), "2024-01-06 9.1.0 am");

    std::string t;
    RegionalSettings rs;
    CellText::appendTimeOfDay(t, 1.75, rs);
    EXPECT_EQ(t, "18:00:00");
    t.clear();
    CellText::appendTimeOfDay(t, 400000.5, rs);  // no range test
    EXPECT_EQ(t, "12:00:00");
    t.clear();
    CellText::appendTimeOfDay(t, 0.99999999, rs);
    EXPECT_EQ(t, "23:59:59");
}

TEST(CellText, TimeOnlyValuesShowTheirFractionOfADayAlsoWhenNegative) {
    // A negative value counts its fraction back from the day before, as date serials do:
    // -0.25 is six in the morning, -1.75 six in the evening.
    const std::vector<std::pair<double, const char*>> cases = {
        {0.25, "06:00:00"}, {-0.25, "06:00:00"}, {-1.75, "18:00:00"},  {-0.5000115741, "12:00:01"},
        {-3, "00:00:00"},   {1e300, "00:00:00"}, {-1e-10, "00:00:00"},
    };
    RegionalSettings rs;
    for (const auto& [v, want] : cases) {
        std::string t;
        CellText::appendTimeOfDay(t, v, rs);
        EXPECT_EQ(t, want) << v;
    }
}

TEST(NumberFormatClassifier, BuiltInAndCustomCodesAreClassifiedByTheirParts) {
    for (int id : {14, 15, 16, 17, 22})
        EXPECT_EQ(NumberFormatClassifier::builtin(id), NumberClass::Date) << id;
    for (int id : {18, 19, 20, 21, 45, 46, 47})
        EXPECT_EQ(NumberFormatClassifier::builtin(id), NumberClass::TimeOnly) << id;
    for (int id : {0, 1, 2, 10, 11, 13, 23, 44, 48, 49})
        EXPECT_EQ(NumberFormatClassifier::builtin(id), NumberClass::General) << id;

    const std::vector<std::pair<const char*, NumberClass>> cases = {
        {"dd.mm.yyyy", NumberClass::Date},
        {"d-mmm-yy", NumberClass::Date},
        {"mmmm", NumberClass::Date},
        {"yyyy-mm-dd hh:mm:ss", NumberClass::Date},
        {"[$-409]m/d/yy h:mm AM/PM;@", NumberClass::Date},
        {"h:mm", NumberClass::TimeOnly},
        {"mm:ss", NumberClass::TimeOnly},
        {"[h]:mm:ss", NumberClass::TimeOnly},
        {"[mm]:ss", NumberClass::TimeOnly},
        {"hh:mm AM/PM", NumberClass::TimeOnly},
        {"General", NumberClass::General},
        {"0.00", NumberClass::General},
        {"#,##0.00 \"days\"", NumberClass::General},      // quoted text
        {"0\\d", NumberClass::General},                   // escaped character
        {"[Red][<=100]0;[Blue]0", NumberClass::General},  // colours and conditions
        {"_-* #,##0.00_-;-* #,##0.00_-;_-* \"-\"??_-;_-@_-", NumberClass::General},
        {"@", NumberClass::General},
    };
    for (const auto& [code, cls] : cases)
        EXPECT_EQ(NumberFormatClassifier::classify(code), cls) << code;
}
