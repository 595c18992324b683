#pragma once

namespace screens {
} // namespace screens
