// quelora-lookup as a script runs it: arguments, output and exit codes.
#include "platform/CodePage.h"
#include "tests/info/Pictures.h"
#include "tests/net/LookupFixture.h"
#include "tests/net/TestHttpServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace {

// Code stays -1 when popen fails or when the tool does not exit normally, for example when a
// signal kills it. No case expects -1, so either outcome fails the test.
struct TRun {
    int Code = -1;
    std::string Out;
};

// Runs the tool through the shell and reads its whole standard output in 4096-byte chunks until
// fread returns 0. pclose then gives the wait status.
TRun run(const std::string& args) {
    TRun r;
    // Standard error goes to /dev/null, so only standard output is compared. The arguments reach
    // the shell as they are, so callers wrap paths in quoted().
    FILE* p = ::popen((std::string(QUELORA_LOOKUP) + " " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.Out.append(buf, n);
    int status = ::pclose(p);
    r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Single quotes make the shell pass a path with spaces as one argument.
std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

TEST(LookupTool, ArgumentsOutputAndExitCodes) {
    TTestHttpServer server([](const TTestRequest& r) {
        // rfind(prefix, 0) == 0 tests whether Target starts with prefix. The "?" keeps the release
        // search apart from the "/ws/2/release/r1" lookup below.
        if (r.Target.rfind("/ws/2/release?", 0) == 0)
            return TTestReply::Ok(R"J({"releases":[{"id":"r1","title":"Sky Album"}]})J");
        if (r.Target.rfind("/ws/2/release/r1", 0) == 0)
            return TTestReply::Ok(
                R"J({"id":"r1","title":"Sky Album","artist-credit":[{"name":"Blue Sky"}],"date":"1999",)J"
                R"J("media":[{"tracks":[{"title":"Rain"},{"title":"Snow"}]}]})J");
        if (r.Target.rfind("/caa/release/r1/front-500", 0) == 0)
            return TTestReply::Ok(MakeJpeg(32, 16), "image/jpeg");
        // An empty search result, so the nothing-found case falls through to exit code 1.
        if (r.Target.rfind("/api/search", 0) == 0) return TTestReply::Ok("[]");
        return TTestReply::Status(404, "Not Found");
    });
    LookupFolder folder(server.Url(""));
    folder.dir.write("music/Rain.mp3", id3::Mp3(""));
    folder.dir.write("music/Rain.lrc", "[00:01.00]Hello");
    const std::string ini = "--ini " + quoted(folder.dir / "Quelora.ini");
    struct Case {
        std::string name, args;
        int code;
        std::string out; // expected start of the output
    } cases[] = {
        {"no kind", "--title Rain", 2, ""},
        {"unknown argument", "--lyrics --title Rain --colour red", 2, ""},
        {"bad duration", "--lyrics --title Rain --duration soon", 2, ""},
        {"missing settings file", "--album --album X --ini /nonexistent/Quelora.ini", 2, ""},
        {"lyrics beside the file",
         "--lyrics --title Rain --artist 'Blue Sky' --file " + quoted(folder.Music("Rain.mp3")) + " " + ini,
         0, "Source: Lyrics from the file beside the song\n[00:01.00]Hello\n"},
        {"album from the services",
         "--album --title Rain --artist 'Blue Sky' --album 'Sky Album' --duration 233 " + ini, 0,
         "Source: Album from MusicBrainz, cover from the Cover Art Archive\nTitle: Sky Album\nArtist: Blue "
         "Sky\n"
         "Date: 1999\nLabel: \nTracks: 2\n  1. Rain\n  2. Snow\nCover: 32x16"},
        {"nothing found", "--lyrics --title Nothing --artist Nobody " + ini, 1, "Source: No lyrics found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRun r = run(c.args);
        // From the cases: argument and settings errors exit with 2, nothing found with 1, a result
        // with 0.
        EXPECT_EQ(r.Code, c.code);
        // Only the start of the output is compared, so an empty expected string checks the exit
        // code alone.
        EXPECT_EQ(r.Out.substr(0, c.out.size()), c.out);
    }
}

} // namespace
