// Symbol visibility of the mvlCore shared library: everything is hidden unless marked MVL_API.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define MVL_API __attribute__((visibility("default")))
#else
#define MVL_API
#endif

#ifdef __cplusplus
/// Declares a function with C linkage exported by the library.
#define MVL_C_API extern "C" MVL_API
#else
#define MVL_C_API MVL_API
#endif
