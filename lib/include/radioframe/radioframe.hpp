// radioframe.hpp -- everything the radio frame library offers, in one include.
#pragma once

#include "radioframe/bittext.hpp"
#include "radioframe/chips.hpp"
#include "radioframe/crc.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/limits.hpp"
#include "radioframe/linecode.hpp"
#include "radioframe/scramble.hpp"
#include "radioframe/sync.hpp"
#include "radioframe/usage.hpp"
#include "radioframe/whitening.hpp"
