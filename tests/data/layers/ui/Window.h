// A UI piece.
