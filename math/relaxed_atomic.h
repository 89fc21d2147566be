// Relaxed atomic loads and stores on plain fields that one thread writes while another reads
// them. The compiler's __atomic built-ins give the same code std::atomic_ref does, and they
// exist on every target we build for, including C++ libraries that lack atomic_ref.
#pragma once

template <typename T>
inline T RelaxedLoad(const T& field) {
  T value;
  __atomic_load(&field, &value, __ATOMIC_RELAXED);
  return value;
}

template <typename T>
inline void RelaxedStore(T& field, T value) {
  __atomic_store(&field, &value, __ATOMIC_RELAXED);
}
