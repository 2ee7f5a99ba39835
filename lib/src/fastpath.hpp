// fastpath.hpp -- which fast forms of the library's steps this build uses.
//
// Private to the library. Every step with a fast form keeps its plain form
// beside it (forms.hpp): both are compiled in every build, the step calls the
// form chosen here, and the unit tests hold each form against the plain one.
//
// The forms written in standard C++ (eight characters of bit text in one
// word, the sync pattern's first eight characters compared as one word, the
// check sequence's algebra, a hex digit's four characters at once) are used
// everywhere. The forms that need an instruction-set extension
// (SSE2: bit text into bytes and the search for the sync pattern's first
// occurrence, sixteen characters a step) are used only where the compiler
// targets it, and never when RADIOFRAME_PORTABLE is defined (the CMake option
// of that name): such a build runs, on any machine, exactly the code a machine
// without the extension runs.
#pragma once

#if defined(__SSE2__) && !defined(RADIOFRAME_PORTABLE)
#define RADIOFRAME_FAST_SSE2 1
#else
#define RADIOFRAME_FAST_SSE2 0
#endif

namespace radioframe::fastpath {

// Sixteen characters a step with SSE2.
inline constexpr bool sse2 = RADIOFRAME_FAST_SSE2 != 0;

}  // namespace radioframe::fastpath
