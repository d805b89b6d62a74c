#!/usr/bin/perl
print "Hello\n";
