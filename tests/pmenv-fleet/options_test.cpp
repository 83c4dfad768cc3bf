// What 'pmenv fleet' is asked for.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "failure.h"
#include "fleetCommand.h"
#include "fleetOptions.h"
#include "program.h"

namespace {

using Words = std::vector<std::string>;

FleetOptions optionsOf(Words words) {
    const Grammar grammar{globalOptions(), {fleetCommand()}};
    words.insert(words.begin(), "fleet");
    return fleetOptions(CommandLine::parse(grammar, words), Moment(std::chrono::seconds(1000000)));
}

std::string refusal(const Words& words) {
    try {
        optionsOf(words);
        return "";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.exitCode(), kExitUsage);
        return failure.what();
    }
}

TEST(FleetOptions, HaveDefaults) {
    const FleetOptions options = optionsOf({"--prometheus", "http://monitor:9090", "--from", "-10m"});
    EXPECT_EQ(options.url, "http://monitor:9090");
    EXPECT_EQ(options.from, Moment(std::chrono::seconds(999400)));
    EXPECT_EQ(options.to, Moment(std::chrono::seconds(1000000)));
    EXPECT_EQ(options.job, "pmenv");
    EXPECT_EQ(options.percentile, 99);
    EXPECT_EQ(options.timeout, 30);
    EXPECT_FALSE(options.json);
}

TEST(FleetOptions, AsGiven) {
    const FleetOptions options = optionsOf({"--prometheus", "HTTPS://u:p@[::1]:9090/~prefix!//", "--from=5", "--to=-1d",
                                            "--job", "a\"b", "--percentile=95.5", "--timeout=2", "--json"});
    EXPECT_EQ(options.url, "HTTPS://u:p@[::1]:9090/~prefix!") << "a slash follows";
    EXPECT_EQ(options.from, Moment(std::chrono::seconds(5)));
    EXPECT_EQ(options.to, Moment(std::chrono::seconds(1000000 - 86400)));
    EXPECT_EQ(options.job, "a\"b");
    EXPECT_EQ(options.percentile, 95.5);
    EXPECT_EQ(options.timeout, 2);
    EXPECT_TRUE(options.json);
}

TEST(FleetOptions, RefusesWrongUsage) {
    const std::string url = "--prometheus=http://monitor", help = "; see 'pmenv fleet --help'";
    const std::string wrongUrl = "--prometheus needs a URL as http://HOST:9090 or https://HOST/PREFIX" + help;
    const std::string wrongTime = " needs a time as 2026-11-21T18:00:00Z, 1795312345, now or -10m, not ";
    const struct {
        Words words;
        std::string refusal;
    } rows[] = {
        {{"--from=-1m"}, "the server is needed: --prometheus URL" + help},
        {{url}, "the beginning of the run is needed: --from T" + help},
        {{url, "--from="}, "--from" + wrongTime + "''" + help},
        {{url, "--from=yesterday"}, "--from" + wrongTime + "'yesterday'" + help},
        {{url, "--from=-1m", "--to=later"}, "--to" + wrongTime + "'later'" + help},
        {{url, "--from=now"}, "--from must lie before --to" + help},
        {{url, "--from=6", "--to=5"}, "--from must lie before --to" + help},
        {{url, "--from=-1m", "--job="}, "--job needs a name" + help},
        {{url, "--from=-1m", "--percentile=101"}, "--percentile needs a number from 0 to 100, not '101'" + help},
        {{url, "--from=-1m", "--timeout=0"}, "--timeout needs a number from 1 to 3600, not '0'" + help},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.words), row.refusal);
    for (const char* const wrong : {"", "monitor:9090", "ftp://u:p@monitor", "file:///etc/passwd", "http:/monitor",
                                    "http://", "http:///x", "http://a b", "http://a?x", "http://a#x", "http://a\n",
                                    "http://a\x7f", "http://a\\b", "http://\xc3\xa4", "xhttp://a"}) {
        EXPECT_EQ(refusal({"--prometheus", wrong, "--from=-1m"}), wrongUrl) << wrong;
    }
}

TEST(ShownUrl, HasNoUserAndNoPassword) {
    const struct {
        const char* url;
        const char* shown;
    } rows[] = {
        {"http://monitor:9090", "http://monitor:9090"},
        {"http://user@monitor", "http://monitor"},
        {"https://user:pass@monitor:9090/path", "https://monitor:9090/path"},
        {"http://user:p@ss@monitor/path", "http://monitor/path"},
        {"HTTP://user:pass@monitor", "HTTP://monitor"},
        {"http://monitor/of@user", "http://monitor/of@user"},
        {"http://@monitor", "http://monitor"},
    };
    for (const auto& row : rows) EXPECT_EQ(shownUrl(row.url), row.shown);
}

}  // namespace
