#pragma once

namespace zelvan {

enum class ThemeMode { System, Light, Dark };

} // namespace zelvan
