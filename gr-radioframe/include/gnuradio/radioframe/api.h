// api.h -- the symbol visibility of the radioframe GNU Radio blocks.
#pragma once

#include <gnuradio/attributes.h>

#ifdef gnuradio_radioframe_EXPORTS
#define RADIOFRAME_GR_API __GR_ATTR_EXPORT
#else
#define RADIOFRAME_GR_API __GR_ATTR_IMPORT
#endif
