// device_child.h - reference counting for everything a device creates.
//
// In: the interface an object implements. Out: IUnknown and the methods every child shares
// (GetDevice; for resources also private data, priority and type). Each child keeps two counts:
// the public count that AddRef / Release change, and an internal count of device bindings
// (SetTexture, SetStreamSource, ...). While the public count is above zero the child holds a
// reference to its device and, in D3DPOOL_DEFAULT, counts as live for Reset. The memory goes
// when both counts reach zero, so a binding never points at freed memory.
#pragma once

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include <d3d9.h>

#include "call_log.h"

namespace d3d9sw {

class Device;

// The part shared by every child object, reachable without knowing its interface.
class ChildCore : public LoggedObject {
 public:
  ChildCore(Device* device, const char* kind, bool countsForReset);
  ~ChildCore() override;

  ULONG PublicAddRef();
  ULONG PublicRelease();
  void InternalAddRef() { internalRefs_.fetch_add(1); }
  void InternalRelease();
  ULONG PublicRefs() const { return publicRefs_.load(); }
  Device* OwnerDevice() const { return device_; }

 private:
  Device* device_;
  bool countsForReset_;
  std::atomic<ULONG> publicRefs_{1};
  std::atomic<ULONG> internalRefs_{0};
};

// Holds a child through its internal count (a device binding). Null-safe, copyable.
template <class T>
class Bound {
 public:
  Bound() = default;
  explicit Bound(T* p) : p_(p) {
    if (p_) p_->InternalAddRef();
  }
  Bound(const Bound& o) : Bound(o.p_) {}
  Bound& operator=(const Bound& o) {
    Reset(o.p_);
    return *this;
  }
  ~Bound() { Reset(nullptr); }
  void Reset(T* p) {
    if (p) p->InternalAddRef();
    T* old = p_;
    p_ = p;
    if (old) old->InternalRelease();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

IDirect3DDevice9* DeviceInterface(Device* device);

// IUnknown and GetDevice for a child implementing `Iface`.
template <class Iface>
class Child : public Iface, public ChildCore {
 public:
  Child(Device* device, const char* kind, bool countsForReset = false)
      : ChildCore(device, kind, countsForReset) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(static_cast<Iface*>(this));
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return PublicAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return PublicRelease(); }
  HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** ppDevice) override {
    if (!ppDevice) return D3DERR_INVALIDCALL;
    *ppDevice = DeviceInterface(OwnerDevice());
    (*ppDevice)->AddRef();
    return D3D_OK;
  }
};

// IDirect3DResource9 on top of Child.
template <class Iface>
class Resource : public Child<Iface> {
 public:
  Resource(Device* device, const char* kind, D3DPOOL pool, D3DRESOURCETYPE type)
      : Child<Iface>(device, kind, pool == D3DPOOL_DEFAULT), pool_(pool), type_(type) {}

  HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, const void* pData, DWORD size,
                                           DWORD flags) override {
    if (!pData && size) return D3DERR_INVALIDCALL;
    (void)flags;  // D3DSPD_IUNKNOWN objects are stored as bytes too; nothing here needs them
    const uint8_t* bytes = static_cast<const uint8_t*>(pData);
    private_[Key(guid)] = std::vector<uint8_t>(bytes, bytes + size);
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, void* pData, DWORD* pSize) override {
    if (!pSize) return D3DERR_INVALIDCALL;
    auto it = private_.find(Key(guid));
    if (it == private_.end()) return D3DERR_NOTFOUND;
    DWORD size = (DWORD)it->second.size();
    if (!pData || *pSize < size) {
      *pSize = size;
      return pData ? D3DERR_MOREDATA : D3D_OK;
    }
    if (size) std::memcpy(pData, it->second.data(), size);
    *pSize = size;
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID guid) override {
    return private_.erase(Key(guid)) ? D3D_OK : D3DERR_NOTFOUND;
  }
  DWORD STDMETHODCALLTYPE SetPriority(DWORD priority) override {
    DWORD old = priority_;
    if (pool_ == D3DPOOL_MANAGED) priority_ = priority;
    return old;
  }
  DWORD STDMETHODCALLTYPE GetPriority() override { return priority_; }
  void STDMETHODCALLTYPE PreLoad() override {}
  D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return type_; }

  D3DPOOL Pool() const { return pool_; }

 private:
  using GuidKey = std::array<uint8_t, sizeof(GUID)>;
  static GuidKey Key(REFGUID g) {
    GuidKey key;
    std::memcpy(key.data(), &g, sizeof(GUID));
    return key;
  }
  D3DPOOL pool_;
  D3DRESOURCETYPE type_;
  DWORD priority_ = 0;
  std::map<GuidKey, std::vector<uint8_t>> private_;
};

}  // namespace d3d9sw
