// Everything abi/ declares: the parts of the CLAP binary interface this project uses, written
// from the published, stable C ABI (version CLAP_VERSION), each struct pinned to its x86_64
// Linux layout.
#pragma once

#include "Entry.h"
#include "Events.h"
#include "Features.h"
#include "Host.h"
#include "Plugin.h"
#include "Process.h"
#include "Stream.h"
#include "Types.h"
#include "ext/AudioPorts.h"
#include "ext/Gui.h"
#include "ext/Latency.h"
#include "ext/Log.h"
#include "ext/Params.h"
#include "ext/PosixFdSupport.h"
#include "ext/State.h"
#include "ext/Tail.h"
#include "ext/ThreadCheck.h"
#include "ext/TimerSupport.h"
