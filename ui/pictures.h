#pragma once

namespace tamblor {

// Makes the program icon ("tamblor") and the About picture ("about") known to form definitions.
void RegisterProgramPictures();

}  // namespace tamblor
