/* stb_image compiled into the benchmark as programs that use it do: its implementation in one
   translation unit of the program, with the program's own optimisation flags, rather than called
   in a prebuilt shared library. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
