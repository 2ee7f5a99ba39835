// radioframe.hpp -- everything the radio frame library offers, in one include.
#pragma once

#include "radioframe/bittext.hpp"
#include "radioframe/chips.hpp"
#include "radioframe/convenience.hpp"
#include "radioframe/crc.hpp"
#include "radioframe/crcmodel.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/guess.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/layout.hpp"
#include "radioframe/linecode.hpp"
#include "radioframe/print.hpp"
#include "radioframe/scanner.hpp"
#include "radioframe/scramble.hpp"
#include "radioframe/sync.hpp"
#include "radioframe/whitening.hpp"
