// Which values are secret, and which parts of a text are hidden.
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "hiddenParts.h"
#include "secretTrace.h"
#include "secrets.h"

namespace {

// --- names ----------------------------------------------------------------------------------------------------------

TEST(Secrets, NamesTell) {
    const Secrets secrets;
    for (const char* const name : {"PASSWORD",          "DB_PASSWORD",  "db.password", "PasswordOld", "PASSWD",
                                   "PASSPHRASE",        "TOKEN",        "auth-token",  "TOKENS",      "SECRET",
                                   "client_secret",     "CREDENTIALS",  "KEY",         "API_KEY",     "apiKey",
                                   "engine.ACCESS_KEY", "secrets.HOST", "DB_PASS",     "DB_PWD",      "db_pw",
                                   "PASSWORD_FILE"}) {
        EXPECT_TRUE(secrets.isSecret(name)) << name;
    }
    for (const char* const name : {"", "HOME", "PWD", "OLDPWD", "PASS_COUNT", "BYPASS", "KEYBOARD", "KEY_FILE",
                                   "KEEP_ALIVE", "TOKE", "USER", "engine.PASSES"}) {
        EXPECT_FALSE(secrets.isSecret(name)) << name;
    }
}

TEST(Secrets, DeclaredKeysCountBeforeNames) {
    Secrets secrets;
    secrets.declare("USER", true);
    secrets.declare("PRIMARY_KEY", false);
    EXPECT_TRUE(secrets.isSecret("USER"));
    EXPECT_FALSE(secrets.isSecret("PRIMARY_KEY"));
    EXPECT_FALSE(secrets.isSecret("user")) << "keys are case-sensitive";
    EXPECT_TRUE(secrets.isSecret("primary_key"));
}

TEST(Secrets, NoneHidesNothing) {
    EXPECT_FALSE(Secrets::none().isSecret("PASSWORD"));
    EXPECT_FALSE(Secrets::none().partsIn("http://a:b@c").any());
    EXPECT_FALSE(Secrets::none().partsOfLine("PASSWORD x").any());
}

// --- texts ----------------------------------------------------------------------------------------------------------

TEST(Secrets, PasswordsOfUrlsAreHidden) {
    const std::vector<std::pair<std::string, std::string>> rows{
        {"http://user:geheim@host/path", "http://user:(hidden)@host/path"},
        {"see http://user:geheim@host, or not", "see http://user:(hidden)@host, or not"},
        {"http://u:a@h1,https://v:b@h2", "http://u:(hidden)@h1,https://v:(hidden)@h2"},
        {"postgres://u:p:q@r@host:5432/db", "postgres://u:(hidden)@host:5432/db"},
        {"http://u:a/b@host", "http://u:(hidden)@host"},
        {"http://u:#(PW)@host", "http://u:(hidden)@host"},
        {"http://:geheim@host", "http://:(hidden)@host"},
        {"http://user:@host", "http://user:@host"},
        {"http://user@host", "http://user@host"},
        {"http://host:3128", "http://host:3128"},
        {"http://host:3128/x@y", "http://host:3128/x@y"},
        {"http://host/a:b@c", "http://host/a:b@c"},
        {"mail user:geheim@host", "mail user:geheim@host"},
        {"://", "://"},
        {"", ""},
    };
    for (const auto& [text, shown] : rows) EXPECT_EQ(shown, Secrets().partsIn(text).shown(text));
}

// Such a file is one line to the library.
TEST(Secrets, LinesThatEndWithCarriageReturnsAreLookedAt) {
    const std::string text = "8080\rPASSWORD = geheim\rHOST = here\r token=x";
    EXPECT_EQ("8080\rPASSWORD =(hidden)\rHOST = here\r token=(hidden)", Secrets().partsIn(text).shown(text));
    for (const char* const end : {"\r", "\n", "\r\n"}) {
        const std::string lines =
            std::string("8080") + end + " API_KEY \t=geheim" + end + "KEY =geheim" + end + "PASSES=3";
        EXPECT_EQ(std::string("8080") + end + " API_KEY \t=(hidden)" + end + "KEY =(hidden)" + end + "PASSES=3",
                  Secrets().partsIn(lines).shown(lines));
    }
}

TEST(Secrets, BehindASecretNameALineIsHidden) {
    const auto shown = [](const std::string& line) { return Secrets().partsOfLine(line).shown(line); };
    EXPECT_EQ("; db.password(hidden)", shown("; db.password = geheim"));
    EXPECT_EQ("PASSWORD(hidden)", shown("PASSWORD geheim"));
    EXPECT_EQ("; a comment", shown("; a comment"));
    EXPECT_EQ("; http://u:(hidden)@h", shown("; http://u:p@h"));
    EXPECT_EQ("; pmenv: allow duplicate-key - x", shown("; pmenv: allow duplicate-key - x"));
    EXPECT_EQ("; pmenv: allow limit - http://u:(hidden)@h", shown("; pmenv: allow limit - http://u:geheim@h"));
    EXPECT_EQ("; PASSWORD(hidden)", shown("; PASSWORD = geheim ; pmenv: allow limit"));
    EXPECT_EQ("; DB_PW(hidden)", shown("; DB_PW = geheim"));
    EXPECT_EQ("; API_KEY(hidden)", shown("; API_KEY = geheim, TOKEN = geheim"));
}

// A text that is looked through once for each part of it would take hours.
TEST(Secrets, LongTextsTakeLinearTime) {
    const std::size_t length = std::size_t{256} << 10;
    for (const std::string& piece :
         std::vector<std::string>{"://", "://a:", "\r", "\rTOKEN", "http://u:p@h ", "TOKEN"}) {
        std::string text;
        while (text.size() < length) text += piece;
        EXPECT_EQ(piece[0] == 'h', Secrets().partsIn(text).any()) << piece;
        Secrets().partsOfLine(text);
    }
}

// --- parts ----------------------------------------------------------------------------------------------------------

// A text with an x for each hidden character, changed as HiddenParts is.
TEST(HiddenParts, AgreeWithATextWhoseCharactersAreMarked) {
    std::mt19937 random(11);
    const auto below = [&random](std::size_t end) { return static_cast<std::size_t>(random()) % end; };
    const auto marked = [&](std::size_t length, HiddenParts& parts) {
        std::string marks;
        while (marks.size() < length) {
            const std::size_t begin = marks.size();
            const bool hide = below(3) == 0;
            marks.append(1 + below(4), hide ? 'x' : '.');
            if (hide) parts.append(begin, marks.size());
        }
        return marks;
    };
    const auto shownAs = [](const std::string& marks) {
        std::string shown;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            if (marks[i] == '.') shown += '.';
            if (marks[i] == 'x' && (i == 0 || marks[i - 1] != 'x')) shown += "(hidden)";
        }
        return shown;
    };
    for (int round = 0; round < 3000; ++round) {
        HiddenParts parts;
        std::string marks = marked(10 + below(20), parts);
        for (int change = 0; change < 5; ++change) {
            HiddenParts value;
            const std::string put = marked(below(8), value);
            const std::size_t position = below(marks.size());
            const std::size_t length = 1 + below(marks.size() - position);
            ASSERT_EQ(marks.substr(position, length).find('x') != std::string::npos, parts.overlap(position, length));
            ASSERT_EQ(shownAs(marks.substr(position, length)),
                      parts.within(position, length).shown(std::string(length, '.')));
            parts.replace(position, length, value, put.size());
            marks.replace(position, length, put);
            HiddenParts other;
            const std::string more = marked(marks.size(), other);
            if (change == 2 && more.size() == marks.size()) {
                parts.unite(other);
                for (std::size_t i = 0; i < marks.size(); ++i) marks[i] = more[i] == 'x' ? 'x' : marks[i];
            }
            ASSERT_EQ(shownAs(marks), parts.shown(std::string(marks.size(), '.'))) << "round " << round;
            if (marks.empty()) marks = ".";
        }
    }
}

TEST(HiddenParts, OfVeryManyAllBetweenIsHidden) {
    HiddenParts parts;
    for (std::size_t i = 0; i < 1000; ++i) parts.append(3 * i + 1, 3 * i + 2);
    EXPECT_EQ(".(hidden).", parts.shown(std::string(3000, '.')).substr(0, 9) + ".");
    EXPECT_FALSE(parts.overlap(0, 1));
    EXPECT_TRUE(parts.overlap(1500, 1));
    EXPECT_FALSE(parts.overlap(2999, 1));
}

TEST(HiddenParts, AreKeptApartUpToSixtyFour) {
    HiddenParts parts;
    std::string shown;
    for (std::size_t i = 0; i < 64; ++i) {
        parts.append(2 * i + 1, 2 * i + 2);
        shown += ".(hidden)";
    }
    EXPECT_EQ(shown + ".", parts.shown(std::string(129, '.')));
    parts.append(129, 130);
    EXPECT_EQ(".(hidden).", parts.shown(std::string(131, '.')));
}

TEST(HiddenParts, AroundAPlaceIsThePartThatHidesIt) {
    HiddenParts parts;
    parts.append(2, 4);
    parts.append(6, 7);
    using Range = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(Range(1, 1), parts.around(1));
    EXPECT_EQ(Range(2, 4), parts.around(2));
    EXPECT_EQ(Range(2, 4), parts.around(3));
    EXPECT_EQ(Range(4, 4), parts.around(4));
    EXPECT_EQ(Range(6, 7), parts.around(6));
    EXPECT_EQ(Range(7, 7), parts.around(7));
}

TEST(HiddenParts, RemarkIsToldFromAValueOfThatText) {
    EXPECT_EQ("(hidden)", unmistakable("(hidden)", true));
    EXPECT_EQ("\"(hidden)\"", unmistakable("(hidden)", false));
    EXPECT_EQ("a(hidden)", unmistakable("a(hidden)", true));
}

// --- through expansions ---------------------------------------------------------------------------------------------

class SecretTraceTest : public testing::Test {
protected:
    // Tells the trace of the first reference in `text`, as the library would.
    void find(SecretTrace& trace, const std::string& text, const char* value) {
        const std::size_t position = text.find_first_of("#$");
        trace.found({text.c_str(), position, text.find(')', position) + 1 - position, value});
    }

    LoadedSecrets loaded_{Secrets()};
};

TEST_F(SecretTraceTest, ValueOfASecretNameIsHiddenWhereItIsPutIn) {
    SecretTrace trace(loaded_, HiddenParts());
    find(trace, "user=#(USER)&pw=$(DB_PASSWORD)!", "u");
    trace.resolved("u");
    find(trace, "user=u&pw=$(DB_PASSWORD)!", "geheim");
    EXPECT_FALSE(trace.hidesReference());
    EXPECT_EQ("(hidden)", trace.parts().shown("geheim"));
    trace.resolved("geheim");
    EXPECT_EQ("user=u&pw=(hidden)!", trace.ended("user=u&pw=geheim!").shown("user=u&pw=geheim!"));
}

TEST_F(SecretTraceTest, PartOfAStoredValueIsHiddenWhereItIsPutIn) {
    HiddenParts parts;
    parts.append(2, 4);
    loaded_.store("MIXED", {parts, true});
    SecretTrace trace(loaded_, HiddenParts());
    find(trace, "<#(MIXED)>", "abcde");
    trace.resolved("abcde");
    EXPECT_EQ("<ab(hidden)e>", trace.ended("<abcde>").shown("<abcde>"));
}

TEST_F(SecretTraceTest, InASecretAllIsHiddenThatReferencesPutIn) {
    SecretTrace trace(loaded_, HiddenParts(9));
    find(trace, "a#(BASE)z", "bcd");
    EXPECT_FALSE(trace.hidesReference()) << "it was written there, and is defined";
    trace.resolved("bcd");
    EXPECT_EQ("(hidden)", trace.ended("abcdz").shown("abcdz"));
}

TEST_F(SecretTraceTest, InASecretANameIsShownWhereItWasWrittenBehindWhatWasPutIn) {
    SecretTrace trace(loaded_, HiddenParts(24));
    find(trace, "a long secret #(B)#(C)z!", "#(D)");
    trace.resolved("#(D)");
    find(trace, "a long secret #(D)#(C)z!", "d");
    EXPECT_TRUE(trace.hidesReference()) << "it was put in";
    trace.resolved("d");
    find(trace, "a long secret d#(C)z!", "c");
    EXPECT_FALSE(trace.hidesReference());
}

TEST_F(SecretTraceTest, NameThatASecretFormsIsHidden) {
    SecretTrace trace(loaded_, HiddenParts());
    trace.found({"#(#(TOKEN))", 2, 8, "geheim"});
    trace.resolved("geheim");
    trace.found({"#(geheim)", 0, 9, "value"});
    EXPECT_TRUE(trace.hidesReference());
    EXPECT_EQ("(hidden)", trace.parts().shown("value"));
}

TEST_F(SecretTraceTest, NameThatIsNotDefinedMayBeAPartOfTheSecret) {
    SecretTrace trace(loaded_, HiddenParts(9));
    trace.found({"ge#(heim)", 2, 7, nullptr});
    EXPECT_TRUE(trace.hidesReference());
}

TEST_F(SecretTraceTest, InTheValueOfASecretSettingANameIsShownUnlessTheLoadMayHavePutItIn) {
    for (const bool replaced : {false, true}) {
        loaded_.store("B", {HiddenParts(4), replaced});
        SecretTrace trace(loaded_, HiddenParts());
        find(trace, "x#(B)", "#(D)");
        find(trace, "#(D)", "d");
        EXPECT_EQ(replaced, trace.hidesReference());
    }
}

TEST_F(SecretTraceTest, SettingWithoutASecretReplacesOneWithASecret) {
    loaded_.store("A", {HiddenParts(3), false});
    ASSERT_NE(nullptr, loaded_.find("A"));
    loaded_.store("A", {HiddenParts(), false});
    EXPECT_EQ(nullptr, loaded_.find("A"));
}

TEST_F(SecretTraceTest, LoadTellsWhetherItHasPutSomethingIn) {
    SecretLoad load(loaded_);
    load.begun("TOKEN", "a#{B}");
    load.found({"a#{B}", 1, 4, "b"});
    load.resolved("b");
    load.ended("ab");
    load.begun("API_KEY", "ab");
    load.ended("ab");
    load.begun("LOST_KEY", "#{LOST_KEY}");
    load.ended(nullptr);
    ASSERT_NE(nullptr, loaded_.find("TOKEN"));
    EXPECT_TRUE(loaded_.find("TOKEN")->replaced);
    EXPECT_EQ("(hidden)", loaded_.find("TOKEN")->parts.shown("ab"));
    ASSERT_NE(nullptr, loaded_.find("API_KEY"));
    EXPECT_FALSE(loaded_.find("API_KEY")->replaced);
    EXPECT_EQ(nullptr, loaded_.find("LOST_KEY"));
}

TEST_F(SecretTraceTest, UrlThatFormsInAReferenceHidesItsPassword) {
    SecretTrace trace(loaded_, HiddenParts());
    find(trace, "<#(U)>", "http://u:p#(AT)");
    find(trace, "http://u:p#(AT)", "@h");
    trace.resolved("@h");
    trace.resolved("http://u:p@h");
    EXPECT_EQ("http://u:(hidden)@h", trace.resolvedParts().shown("http://u:p@h"));
}

TEST_F(SecretTraceTest, UrlThatFormsHidesItsPassword) {
    SecretTrace trace(loaded_, HiddenParts());
    find(trace, "http://u:p#(AT)", "@h");
    trace.resolved("@h");
    EXPECT_EQ("http://u:(hidden)@h", trace.ended("http://u:p@h").shown("http://u:p@h"));
}

}  // namespace
