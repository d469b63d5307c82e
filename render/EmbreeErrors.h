// Errors of the Embree device, shared by the ray tracers and the hidden-line engine: each error
// is traced, and the first of a render is shown to the user in a "Renderer error" box. Errors
// raised on worker threads are queued to the user-interface thread, which shows the box.
#pragma once

#include <embree3/rtcore.h>

#include <string>

// The text of an error code; null for RTC_ERROR_NONE.
const char *EmbreeErrorText(RTCError code);

// The device's error function (rtcSetDeviceErrorFunction with a null user pointer).
void EmbreeErrorHandler(void *userPtr, RTCError code, const char *message);
// The global-illumination tracer's device error function: the same report.
inline void OnEmbreeError(void *userPtr, RTCError code, const char *message) { EmbreeErrorHandler(userPtr, code, message); }

// Starts a render: the next error shows a box again (one box per render).
void BeginEmbreeErrorReports();

// The number of errors seen since the start (for the tracers' own checks).
unsigned EmbreeErrorCount();
