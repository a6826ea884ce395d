// release_and_null.h - the release-and-null rule: give up what a pointer holds, then null it, so
// that a release routine may run on a partly built or already released state.
#pragma once

#include <windows.h>

template <typename T>
void ReleaseAndNull(T*& lpObject) {
  if (lpObject != NULL) {
    lpObject->Release();
    lpObject = NULL;
  }
}

template <typename T>
void DeleteArrayAndNull(T*& pArray) {
  if (pArray != NULL) {
    delete[] pArray;
    pArray = NULL;
  }
}
