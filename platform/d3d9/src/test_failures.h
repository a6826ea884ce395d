// test_failures.h - the device side of FailCallForTesting (d3d9_software.h).
//
// In: the name of the method being called. Out: whether this call is to fail.
#pragma once

namespace d3d9sw {

// Called by the methods that honour the test switch; true once for each armed failure of
// `method` whose skipped calls have run out. Cheap when nothing is armed.
bool TakeTestFailure(const char* method);

}  // namespace d3d9sw
