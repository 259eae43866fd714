#pragma once
// One request of the web view to a scheme of the program, and its answer, as
// plain data: the web view layer fills and sends these, the program decides.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pagora {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SchemeRequest {
    std::string host;      // "localhost"
    std::string path;      // as in the address, still percent-encoded, e.g. "/store_read"
    std::string method;    // "GET", "POST", ...
    HeaderList headers;    // names and values as received
    std::vector<std::uint8_t> body;  // empty when the request had none
    std::string page_uri;  // the address of the page in the web view that sent it
};

struct SchemeAnswer {
    int status = 200;
    std::string content_type;
    HeaderList headers;
    std::vector<std::uint8_t> body;
};

}  // namespace pagora
