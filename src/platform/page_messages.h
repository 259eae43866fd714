#pragma once

// The names of the messages between the window and the program's part in the
// web view's process; both sides include this, so they cannot drift apart.
namespace pagora::page_messages {

// Window → page: a file to hand to the page; the page answers done or failed.
inline constexpr const char* kFile = "pagora-file";
inline constexpr const char* kFileDone = "pagora-file-done";
inline constexpr const char* kFileFailed = "pagora-file-failed";
// Page → window: a book closed, so the web process's memory cache may go.
inline constexpr const char* kBookClosed = "pagora-book-closed";

}  // namespace pagora::page_messages
