#pragma once
// A web view's request to one of the program's schemes, read into plain data,
// and the plain answer sent back. Main thread.

#include <webkit2/webkit2.h>

#include "platform/scheme_exchange.h"

namespace pagora {

// The request's address parts, method, headers, body and the page it came from.
SchemeRequest describe_scheme_request(WebKitURISchemeRequest* request);

// Answers the request; the answer's bytes stay alive until the view has read them.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeAnswer answer);

}  // namespace pagora
