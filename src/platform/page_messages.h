#pragma once

// The names of the messages between the window and the program's part in the
// web view's process (pagora::page_messages), written with every other name
// the page shares in web/src/core/page-names.js; both sides include this, so
// they cannot drift apart.
#include "page_names.h"
