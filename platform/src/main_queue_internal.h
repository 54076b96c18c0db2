// What the main loop needs to know of the main queue beyond its public calls.
#pragma once

// Whether posted items wait to run.
bool zkMainQueueHasPosted();
// Whether any preallocated item exists (and so may be posted without waking the loop).
bool zkMainQueueHasItems();
