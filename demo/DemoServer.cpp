// DemoServer.cpp: a small HTTP server on 127.0.0.1 for `make demo` and the
// whole-process benchmarks. Prints its port on the first line of stdout and
// serves until it is terminated or its standard input closes.
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

const char* const usersJSON =
    R"([{"id":1,"name":"Ada Lovelace","email":"ada@example.org","roles":["admin","author"],"active":true,"score":98.5},{"id":2,"name":"Grace Hopper","email":"grace@example.org","roles":["author"],"active":true,"score":91.25},{"id":3,"name":"Alan Turing","email":"alan@example.org","roles":[],"active":false,"score":null}])";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    // Usage: sablewick-demo-server [PORT] [FILE...]; each FILE is served at
    // /files/<basename>, read once at start.
    int wanted = argc > 1 ? std::atoi(argv[1]) : 0;
    httplib::Server server;

    server.Get("/api/users", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(usersJSON, "application/json; charset=utf-8");
    });
    server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"ok":true,"message":"hello from the demo server"})",
                        "application/json");
    });
    server.Post("/api/users", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 201;
        res.set_header("Location", "/api/users/4");
        std::string body =
            R"({"id":4,"received":)" + (req.body.empty() ? std::string("null") : req.body) + "}";
        res.set_content(body, "application/json");
    });
    server.Get("/html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html>\n<html><body><h1>Hello</h1></body></html>\n", "text/html");
    });
    server.Get("/old", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/api/users", 302);
    });
    // /array/<N>: a JSON array of N bytes ("[0,0,...,0]", N odd and at least 3), made as
    // it is sent, so that a body of gigabytes costs the server no memory.
    server.Get(R"(/array/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const std::size_t size = std::stoull(req.matches[1]);
        if (size < 3 || size % 2 == 0) {
            res.status = 400;
            return;
        }
        auto block = std::make_shared<std::string>();
        for (int i = 0; i < 32768; ++i) {
            *block += "0,";
        }
        res.set_content_provider(
            size, "application/json",
            [block, size](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Byte i is '[' at 0, ']' last, and '0' at odd offsets, ',' at even ones.
                if (offset == 0) {
                    return sink.write("[", 1);
                }
                if (offset == size - 1) {
                    return sink.write("]", 1);
                }
                const std::size_t piece = std::min({length, block->size() - 1, size - 1 - offset});
                return sink.write(block->data() + (offset % 2 == 1 ? 0 : 1), piece);
            });
    });
    for (int i = 2; i < argc; ++i) {
        std::string path = argv[i];
        std::string name = path.substr(path.find_last_of('/') + 1);
        auto body = std::make_shared<std::string>(readFile(path));
        // Served through a sized content provider, which cpp-httplib never
        // compresses: compressing 50 MB on every request would time the server.
        server.Get("/files/" + name, [body](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                body->size(), "application/json",
                [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    return sink.write(body->data() + offset, length);
                });
        });
    }

    int port = wanted > 0 ? (server.bind_to_port("127.0.0.1", wanted) ? wanted : -1)
                          : server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "demo server: cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("%d\n", port);
    std::fflush(stdout);

    // Stop when the parent closes our stdin (or on a signal's default action).
    std::thread watcher([&server] {
        char c;
        while (std::fread(&c, 1, 1, stdin) == 1) {
        }
        server.stop();
    });
    watcher.detach();
    server.listen_after_bind();
    return 0;
}
