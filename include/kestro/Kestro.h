#ifndef KESTRO_KESTRO_H
#define KESTRO_KESTRO_H

// Everything a host needs to build, write and read messages.
#include "kestro/EncodingFormat.h"
#include "kestro/EndPoint.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/KestroMessage.h"
#include "kestro/KestroMessageErrorCode.h"
#include "kestro/MessageScope.h"
#include "kestro/MessageUtil.h"
#include "kestro/SuiteMessage.h"

#endif  // KESTRO_KESTRO_H
