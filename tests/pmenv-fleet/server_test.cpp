// The program against servers that are no Prometheus, or none that works: one clear line, and no hang.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pmenv-fleet/FleetProgram.h"
#include "pmenv-fleet/HttpServer.h"
#include "support/repeated.h"

using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

constexpr char kEmpty[] = R"({"status":"success","data":{"resultType":"vector","result":[]}})";

ProgramResult ask(const std::string& url, Words words = {}) {
    words.insert(words.begin(), {"--prometheus", url, "--from", "1795310000", "--to", "1795310600"});
    return fleet(words);
}

// What it prints behind the server's URL. Nothing else, and nothing as a result.
std::string errorOf(const std::string& url, const Words& words = {}) {
    const ProgramResult result = ask(url, words);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    const std::string before = "pmenv: " + url + ": ";
    EXPECT_THAT(result.err, StartsWith(before));
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    return result.err.size() > before.size() ? result.err.substr(before.size(), result.err.size() - before.size() - 1)
                                             : "";
}

std::string errorOfServerThat(HttpServer::Reply reply, const Words& words = {}) {
    const HttpServer server(std::move(reply));
    return errorOf(server.url(), words);
}

constexpr char kNoPrometheus[] = "; is the URL right, with the path in front of /api?";

// --- how it asks ----------------------------------------------------------------------------------------------------

TEST(FleetServer, IsAskedWithFormsOnOneConnection) {
    std::vector<std::string> requests;
    {
        const HttpServer server([&](const Connection& connection) {
            requests.push_back(connection.request());
            return connection.answer(kEmpty);
        });
        const ProgramResult result = ask("http://us%65r:geheim@" + server.host() + "/pre/fix/", {"--job", "a&b=\"c\""});
        EXPECT_EQ(result.status, 4) << result.err;
        EXPECT_EQ(result.out, "cannot tell: there was no load generator of the job 'a&b=\"c\"' in this time\n");
    }
    ASSERT_GT(requests.size(), 10U);
    EXPECT_THAT(requests[0], StartsWith("POST /pre/fix/api/v1/query HTTP/1.1\r\n"));
    EXPECT_THAT(requests[0], HasSubstr("\r\nAuthorization: Basic dXNlcjpnZWhlaW0=\r\n"));
    EXPECT_THAT(requests[0], HasSubstr("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_THAT(requests[0],
                EndsWith("\r\n\r\nquery=count_over_time%28up%7Bjob%3D%22a%26b%3D%5C%22c%5C%22%22%7D%5B600s%"
                         "5D%29&time=1795310600.000"));
}

TEST(FleetServer, ItsUserIsInNoOutput) {
    const HttpServer server([](const Connection& connection) {
        return connection.answer(R"({"status":"success","data":{"resultType":"vector","result":[]},"warnings":["w"]})");
    });
    const std::string url = "http://user:geheim@" + server.host();
    for (const ProgramResult& result : {ask(url, {"--json"}), ask(url), ask(url + "/a b"),
                                        ask("http://user:geheim@127.0.0.1:1"), ask("ftp://user:geheim@host")}) {
        EXPECT_THAT(result.out + result.err, AllOf(Not(HasSubstr("geheim")), Not(HasSubstr("user"))));
    }
    EXPECT_EQ(nlohmann::json::parse(ask(url, {"--json"}).out).at("prometheus"), server.url());
}

TEST(FleetServer, ItsWarningsArePrintedOnce) {
    const HttpServer server([](const Connection& connection) {
        return connection.answer(
            R"({"status":"success","data":{"resultType":"vector","result":[]},"warnings":["one","t\u001bwo"]})");
    });
    EXPECT_EQ(ask(server.url()).err,
              "pmenv: warning: " + server.url() + ": one\npmenv: warning: " + server.url() + ": t\\x1bwo\n");
    const ProgramResult result = ask(server.url(), {"--json"});
    EXPECT_EQ(nlohmann::json::parse(result.out).at("warnings"), (nlohmann::json{"one", "t\\x1bwo"}));
}

// --- where it leads -------------------------------------------------------------------------------------------------

HttpServer::Reply redirectingTo(const std::string& target, const std::string& status) {
    return [=](const Connection& connection) {
        if (connection.request().find("POST /there") == 0 &&
            connection.request().find("\r\n\r\nquery=") != std::string::npos) {
            return connection.answer(kEmpty);
        }
        return connection.answer("", status, "Location: " + target + "\r\n");
    };
}

TEST(FleetServer, ARedirectionIsFollowedWithTheQuery) {
    for (const char* const status : {"301 Moved", "302 Found", "307 Moved", "308 Moved"}) {
        const HttpServer server(redirectingTo("/there", status));
        EXPECT_EQ(ask(server.url()).status, 4) << status;
    }
}

TEST(FleetServer, MayNotLeadToOtherProtocols) {
    for (const char* const target : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "dict://x"}) {
        const std::string error = errorOfServerThat(redirectingTo(target, "307 Moved"));
        EXPECT_THAT(error, StartsWith("it is no Prometheus or leads elsewhere: ")) << target;
        EXPECT_THAT(error, EndsWith("; use the URL of the server itself"));
    }
}

TEST(FleetServer, MayNotLeadInCircles) {
    EXPECT_EQ(
        errorOfServerThat(redirectingTo("/again", "302 Found")),
        "it is no Prometheus or leads elsewhere: Maximum (3) redirects followed; use the URL of the server itself");
}

// --- what it answers ------------------------------------------------------------------------------------------------

TEST(FleetServer, ItsErrorIsTold) {
    const auto body = R"({"status":"error","errorType":"bad_data","error":"1:7: parse error\u001b"})";
    for (const char* const status : {"400 Bad", "422 Cannot", "503 Busy", "200 OK"}) {
        EXPECT_EQ(errorOfServerThat([&](const Connection& it) { return it.answer(body, status); }),
                  "the server says: bad_data: 1:7: parse error\\x1b");
    }
}

TEST(FleetServer, WhatIsNoPrometheusIsTold) {
    const struct {
        std::string body;
        const char* status;
        std::string error;
    } rows[] = {
        {"<html>no</html>", "404 Not Found", std::string("it answers with HTTP status 404") + kNoPrometheus},
        {"", "401 Unauthorized", "it answers with HTTP status 401: it wants a user who may ask it"},
        {kEmpty, "500 Broken", std::string("it answers with HTTP status 500") + kNoPrometheus},
        {"<html>hello</html>", "200 OK",
         std::string("the answer is not one of Prometheus: it is no JSON") + kNoPrometheus},
        {std::string(kEmpty).substr(0, 30), "200 OK",
         std::string("the answer is not one of Prometheus: it is no JSON") + kNoPrometheus},
        {repeated("[", 1000000), "200 OK",
         std::string("the answer is not one of Prometheus: it is nested too deeply") + kNoPrometheus},
        {"[" + repeated("[],", 4000000) + "[]]", "200 OK",
         std::string("the answer is not one of Prometheus: it has no 'status'") + kNoPrometheus},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(errorOfServerThat([&](const Connection& it) { return it.answer(row.body, row.status); }), row.error);
    }
}

TEST(FleetServer, TheSameFigureTwiceIsTold) {
    const HttpServer server([](const Connection& connection) {
        return connection.answer(
            R"({"status":"success","data":{"resultType":"vector","result":[{"metric":{"instance":"a"},"value":[1,"1"]},)"
            R"({"metric":{"instance":"a"},"value":[1,"2"]}]}})");
    });
    const ProgramResult result = ask(server.url());
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, StartsWith("pmenv: the server knows a figure of a load generator twice: "));
}

TEST(FleetServer, ValuesThatAreNoNumbersAreUnknown) {
    for (const char* const value : {"NaN", "+Inf", "-Inf"}) {
        const HttpServer server([&](const Connection& connection) {
            return connection.answer(
                R"({"status":"success","data":{"resultType":"vector","result":[{"metric":{"instance":"a"},"value":[1,")" +
                std::string(value) + "\"]}]}}");
        });
        const ProgramResult result = ask(server.url());
        EXPECT_EQ(result.status, 4) << result.err;
        EXPECT_THAT(result.out, HasSubstr(": a (no figures)\n")) << value;
    }
}

// --- how it fails ---------------------------------------------------------------------------------------------------

TEST(FleetServer, WhatBreaksOffIsTold) {
    const struct {
        const char* what;
        HttpServer::Reply reply;
    } rows[] = {
        {"nothing", [](const Connection&) { return false; }},
        {"half of a body",
         [](const Connection& it) {
             return it.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"status\"") && false;
         }},
        {"half of a chunk",
         [](const Connection& it) {
             return it.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n400\r\n{\"sta") && false;
         }},
        {"no chunk",
         [](const Connection& it) {
             return it.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n{}") && false;
         }},
    };
    for (const auto& row : rows) {
        const std::string error = errorOfServerThat(row.reply);
        EXPECT_THAT(error, StartsWith("no complete answer: ")) << row.what;
        EXPECT_THAT(error, EndsWith("; try again, and look into the server's log")) << row.what;
    }
}

TEST(FleetServer, OfAnotherProtocolIsTold) {
    for (const std::string& bytes : {std::string("SSH-2.0-OpenSSH_9.2\r\n"), std::string("\0\xff\x80\r\n\r\n", 7)}) {
        EXPECT_EQ(
            errorOfServerThat([&](const Connection& it) { return it.send(bytes) && false; }),
            "it is no Prometheus or leads elsewhere: Received HTTP/0.9 when not allowed; use the URL of the server "
            "itself");
    }
    EXPECT_EQ(errorOfServerThat([](const Connection& it) { return it.send("HTTP/1.1 200 OK\r\nConte") && false; }),
              std::string("the answer is not one of Prometheus: it is no JSON") + kNoPrometheus);
}

// Of the whole program, with the start of the process on a busy machine.
double secondsOf(const std::function<void()>& action) {
    const auto begin = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

TEST(FleetServer, IsNotWaitedForLongerThanSaid) {
    const struct {
        const char* what;
        HttpServer::Reply reply;
    } rows[] = {
        {"silent", [](const Connection& it) { return it.keepSilent(); }},
        {"slow in the middle",
         [](const Connection& it) {
             return it.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n{") && it.keepSilent();
         }},
        {"byte by byte",
         [](const Connection& it) {
             bool goesOn = it.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
             while (goesOn) goesOn = it.keepSilent(50) && it.send(" ");
             return false;
         }},
        {"each answer in time, all together not",
         [](const Connection& it) { return it.keepSilent(300) && it.answer(kEmpty); }},
    };
    for (const auto& row : rows) {
        const double seconds = secondsOf([&] {
            EXPECT_EQ(errorOfServerThat(row.reply, {"--timeout", "1"}),
                      "it has not answered within 1 s; give it more time with --timeout, or ask for a shorter run")
                << row.what;
        });
        EXPECT_GE(seconds, 0.9) << row.what;
        EXPECT_LT(seconds, 10) << row.what;
    }
}

TEST(FleetServer, WithoutAnEndIsCutOff) {
    const std::string megabyte(1 << 20, ' ');
    std::size_t sent = 0;
    {
        const HttpServer server([&](const Connection& connection) {
            connection.send("HTTP/1.1 200 OK\r\n\r\n");
            while (sent < 100 && connection.send(megabyte)) ++sent;
            return false;
        });
        EXPECT_EQ(errorOf(server.url()), "its answer is larger than 16.0 MiB; is it a Prometheus?");
    }
    EXPECT_LT(sent, 40U) << "MiB: it has taken more than it needed";
}

TEST(FleetServer, HeadersWithoutAnEndAreCutOff) {
    std::size_t sent = 0;
    const std::string error = errorOfServerThat([&](const Connection& connection) {
        connection.send("HTTP/1.1 200 OK\r\n");
        while (sent < 100000 && connection.send("X-" + std::to_string(++sent) + ": " + repeated("x", 1000) + "\r\n")) {
        }
        return false;
    });
    EXPECT_THAT(error, StartsWith("no complete answer: "));
    EXPECT_LT(sent, 100000U);
}

TEST(FleetServer, ThatIsNotThereIsTold) {
    std::string url;
    {
        const HttpServer server([](const Connection&) { return false; });
        url = server.url();
    }
    EXPECT_THAT(errorOf(url), EndsWith("; is the URL right, and does the server run?"));
    EXPECT_THAT(errorOf("http://there..is..none", {"--timeout", "5"}), HasSubstr("resolve host"));
}

TEST(FleetServer, WithoutProtectionIsNotAskedWhereItWasAskedFor) {
    const HttpServer server([](const Connection& it) { return it.answer(kEmpty, "400 Bad Request") && false; });
    EXPECT_THAT(errorOf("https://" + server.host()), StartsWith("no protected connection: "));
}

}  // namespace
