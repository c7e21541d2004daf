// The three-pass colour sequence. Every pass of a scan starts here: the first from the host's
// block, the later ones, which delivery asks for, from passCopy. Only here is the geometry
// the host was given recorded, and a later pass held to it.
#pragma once

namespace quillon {

enum class PassOrder { first, later };

// Starts a pass and writes its outcome into the host's block; returns true when the pass
// runs. A later pass that fails to start, or whose geometry differs from the first pass's,
// ends the scan and gives up the passes still pending.
bool startPass(PassOrder order, void* hostBlock);

// The last line of a pass has been delivered: the scan ends, and with the last pass the
// sequence does too.
void finishPass();

// Ends the current scan and gives up the colour passes still pending.
void abandonScan();

// Gives up the passes still pending and tells the scanner to stop.
void scannerAbortScan(void* block);

}  // namespace quillon
