// Every bound the server keeps, in one place: what a client may send, how long it may take,
// and how many of it the server holds at once.
#pragma once

#include <cstddef>

namespace quillon::escl {

// A request's line and headers (the HTTP library's own compile-time bound, 8 KiB).
constexpr std::size_t kMaxHeaderBytes = 8192;
// A ScanSettings document; larger bodies are refused before they are read.
constexpr std::size_t kMaxBodyBytes = 64 * 1024;
// XML nesting and element count inside one ScanSettings document.
constexpr std::size_t kMaxXmlDepth = 16;
constexpr std::size_t kMaxXmlElements = 512;
// Connections served at once; further ones wait in the listen queue until one ends.
constexpr unsigned kMaxConnections = 16;
constexpr int kListenBacklog = 16;
// A client that sends nothing, or reads nothing, for this long is dropped.
constexpr int kReadTimeoutSeconds = 10;
constexpr int kWriteTimeoutSeconds = 10;
// An idle keep-alive connection is closed after this long or this many requests.
constexpr int kKeepAliveSeconds = 5;
// The most --read-timeout, --write-timeout and --idle-timeout take (their least is 1 s).
constexpr int kMaxTimeoutSeconds = 3600;
constexpr std::size_t kKeepAliveRequests = 100;
// A created job whose document nobody asks for within this time is aborted, freeing the
// scanner.
constexpr int kUnfetchedJobSeconds = 60;
// Finished jobs kept for ScannerStatus (oldest dropped first).
constexpr std::size_t kJobHistory = 8;
// Told to a client that finds the scanner busy.
constexpr int kRetryAfterSeconds = 5;
// The bytes a document stream moves per chunk.
constexpr std::size_t kChunkBytes = 64 * 1024;

}  // namespace quillon::escl
