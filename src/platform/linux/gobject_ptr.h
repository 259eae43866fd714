#pragma once
// Owners for GLib and GObject handles: one reference each, released once.

#include <glib-object.h>

#include <memory>

namespace pagora {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};

// Holds one reference of a GObject; adopt() takes a reference the caller owns,
// retain() adds one.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <typename T>
GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}

template <typename T>
GObjectPtr<T> retain(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GObjectPtr<T>(object);
}

struct GErrorFree {
    void operator()(GError* error) const {
        if (error != nullptr) g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer data) const { g_free(data); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

// Owner of any other handle of the GLib family that one function releases
// (boxed and reference-counted types such as GBytes or GUri), e.g.
// GOwned<GBytes, g_bytes_unref>.
template <auto Release>
struct ReleaseWith {
    template <typename T>
    void operator()(T* handle) const {
        if (handle != nullptr) Release(handle);
    }
};
template <typename T, auto Release>
using GOwned = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace pagora
