% The demo game's start script. Each screen or topic of the demo lives in a file of its own;
% this one greets and shows the language at work.

"greeting.gs" run
