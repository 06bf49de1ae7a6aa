// Keeps a globbed library valid while its folders are still empty.
