/*
 * Holds the single process-wide flag behind WorkerHoldsDrawing, initially lowered.
 */
#include "LongTask.h"

std::atomic<bool> LongTaskRunning{false};
