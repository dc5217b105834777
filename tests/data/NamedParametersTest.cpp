#include <gtest/gtest.h>

#include "data/pg/NamedParameters.h"

using vantrel::pg::parseNamedParameters;

namespace {

struct Case {
    const char* sql;
    const char* rewritten;
    std::vector<std::string> names;
};

TEST(NamedParameters, RewritesParametersAndLeavesEverythingElse) {
    const Case cases[] = {
        {"select * from emitent where emitent = :pEmitent and operator_parola = :pP ;",
         "select * from emitent where emitent = $1 and operator_parola = $2 ;",
         {"pEmitent", "pP"}},
        // Names compare without regard to case; a repeated name reuses its number.
        {"select :pA, :pa, :PB, :pA_2, :pb", "select $1, $1, $2, $3, $2", {"pA", "PB", "pA_2"}},
        {"select :x::int, a::text, b ::date", "select $1::int, a::text, b ::date", {"x"}},
        {"select ':x', 'it''s :y', :z", "select ':x', 'it''s :y', $1", {"z"}},
        {"select E'\\':x', :y", "select E'\\':x', $1", {"y"}},
        {R"(select "col:x" from "t"":y" where a = :v)",
         R"(select "col:x" from "t"":y" where a = $1)",
         {"v"}},
        {"select 1 -- :x\n, :y", "select 1 -- :x\n, $1", {"y"}},
        {"select /* :x /* :nested */ :y */ :z", "select /* :x /* :nested */ :y */ $1", {"z"}},
        {"select $$ :x $$, $f$ :y $f$, :z", "select $$ :x $$, $f$ :y $f$, $1", {"z"}},
        {"select a[1:2], a[:3] from t", "select a[1:2], a[:3] from t", {}},
        {"select :", "select :", {}},
        {"select 'unterminated :x", "select 'unterminated :x", {}},
        {"SELECT * FROM o_import_serial_no_corvane(:pemitent, :pjson)",
         "SELECT * FROM o_import_serial_no_corvane($1, $2)",
         {"pemitent", "pjson"}},
    };
    for (const Case& c : cases) {
        auto parsed = parseNamedParameters(c.sql);
        EXPECT_EQ(parsed.sql, c.rewritten) << c.sql;
        EXPECT_EQ(parsed.names, c.names) << c.sql;
    }
}

}  // namespace
