#ifndef KESTRO_KESTRO_H
#define KESTRO_KESTRO_H

// Everything a host needs: the messages it builds, writes and reads, and the
// dispatcher that puts them on the bus.
#include "kestro/DispatcherCallbacks.h"
#include "kestro/EncodingFormat.h"
#include "kestro/EndPoint.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/IKestroMessageDispatcher.h"
#include "kestro/IKestroMessageDispatcherControl.h"
#include "kestro/IKestroMessageListener.h"
#include "kestro/KestroMessage.h"
#include "kestro/KestroMessageErrorCode.h"
#include "kestro/MessageScope.h"
#include "kestro/MessageUtil.h"
#include "kestro/SuiteMessage.h"

#endif  // KESTRO_KESTRO_H
