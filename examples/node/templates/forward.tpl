Forwarded by ~N's node: ~F (~O) wrote to ~T:

