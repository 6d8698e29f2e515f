#pragma once

namespace vantelle {}
