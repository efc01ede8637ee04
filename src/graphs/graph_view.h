// What the graph page shows.
#pragma once

enum class GraphView : int { First = 0, Second = 1, Change = 2 };
