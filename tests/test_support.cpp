// Shared helpers of the GUI tests.
