#pragma once

#include <string_view>

namespace vantrel::workbook::formula {

// Serial day numbers of the workbook's date systems. In the 1900 system 1 is 1 January 1900
// and 60 is 29 February 1900, a day that never was but that workbooks count; in the 1904 system
// 0 is 1 January 1904. Years run to 9999.
class DateSerial {
  public:
    // DATE(year, month, day): a year below 1900 counts from 1900, months and days beyond their
    // range move into the next or previous month or year. False when outside 0..9999-12-31.
    static bool fromDate(double year, double month, double day, bool date1904, double& serial);
    // The calendar date of a serial's whole part; false for a negative or too large serial.
    // Serial 0 in the 1900 system is "0 January 1900".
    static bool toDate(double serial, bool date1904, int& year, int& month, int& day);
    // Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
    static long long daysFromCivil(long long y, int m, int d);
    static void civilFromDays(long long z, long long& y, int& m, int& d);
    // "2024-03-15" (optionally with " 12:30" or "T12:30:15") or "12:30[:15]" as a serial.
    static bool parse(std::string_view text, bool date1904, double& serial);
    // A date written in the order of a short date pattern ("dd.MM.yyyy", "M/d/yy": the order of
    // d, M and y counts, any of . / - separates), or the ISO form, optionally followed by a
    // time; or a time alone ("14:30", "2:30 PM"). A year of two digits is 1930-2029; a date
    // without year (two parts) is in `year`. hasDate tells whether a date part was read.
    static bool parseRegional(std::string_view text, std::string_view shortDatePattern, int year,
                              bool date1904, double& serial, bool& hasDate);
    // The serial of a local date and time.
    static double fromDateTime(int year, int month, int day, int hour, int minute, double second,
                               bool date1904);
};

}  // namespace vantrel::workbook::formula
