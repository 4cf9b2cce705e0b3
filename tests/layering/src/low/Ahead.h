/* Names TopThing ahead of its definition, with no include reaching another directory. */
class TopThing;
