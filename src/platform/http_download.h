#pragma once
// One HTTP GET whose body is handed over piece by piece as it arrives: the
// transport of model downloads, over libcurl on Linux and WinHTTP on Windows.
//
// Certificates and host names are always verified. Only HTTPS is used,
// redirects included; the one exception is a client limited to loopback
// addresses (the tests' local servers), which may also speak plain HTTP but
// connects to nothing else.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"

namespace pagora {

struct HttpGet {
    std::string url;
    // Plain HTTP and HTTPS, but only to 127.0.0.0/8 and ::1.
    bool loopback_only = false;
    // Covers connecting, the response and the whole body.
    std::chrono::seconds time_limit{900};
    // The transfer ends when no byte arrives for this long.
    std::chrono::seconds stall_limit{60};
    // Redirects followed at most; one more fails the transfer.
    int max_redirects = 10;
    std::string user_agent;
};

// The head of the final response (after redirects).
struct HttpHead {
    long status = 0;
    // The announced body length; 0 when none was announced.
    std::uint64_t length = 0;
    // The Content-Type header, empty when there is none.
    std::string content_type;
};

// Receives one transfer on the calling thread of http_download.
class HttpReceiver {
public:
    virtual ~HttpReceiver() = default;
    // Once, before any body byte (also when the body is empty); false stops
    // the transfer.
    virtual bool head(const HttpHead& head) = 0;
    // Each piece of the body in order; false stops the transfer.
    virtual bool piece(std::span<const std::uint8_t> bytes) = 0;
};

// Performs the GET; blocks. Success when the body has ended or the receiver
// stopped the transfer (it knows why). Otherwise "network: " and the client's
// description, or "network: no bytes received for <n> seconds" after a stall.
// Any thread.
Status http_download(const HttpGet& request, HttpReceiver& receiver);

}  // namespace pagora
