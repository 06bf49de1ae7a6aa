#pragma once
// Where the tests find the project's files and the build's outputs (programs, the sample disc,
// scratch folders). Compiled into one small file of the support library, so that no other test
// source depends on the folder the project was checked out or built in.

namespace shooter_test {

// The project's root folder (the checkout).
const char* SourceDir();
// The build folder: the programs, the sample disc (`disc`) and the tests' scratch folders.
const char* BinaryDir();

} // namespace shooter_test
