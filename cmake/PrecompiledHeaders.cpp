// The unit that owns the precompiled header the tests of a folder share; it holds no code.
